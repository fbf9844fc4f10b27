% RESERVOIR_MESSAGES  The reservoir model's five messages, refused input classes, and a clean next call.
inflow = [10; 20; 30]; evaporation = [1; 1; 1];
good = {inflow, evaporation, 100, 50, 0, 5, 25, 3, 0};
cfg = {'population', '6'; 'generations', '2'; 'length', '3'; 'datatype', 'bit'; 'first_generation', '0'};

expect_error('tarnel(''singres'', cfg, good{1:8})', ...
             'Number of additional variables for reservoir optimisation must be 9.');
expect_error('tarnel(''singres'', cfg, good{:}, 7)', ...
             'Number of additional variables for reservoir optimisation must be 9.');
expect_error('tarnel(''singres'', cfg, inflow, [evaporation; 1], good{3:9})', ...
             'Inflow and evaporation matrix must have the same size.');

% Every input that is not real numbers is refused, whichever Pi it is (single, integer, logical and
% sparse ones are read by their values: reservoir_array_kinds.m).
bad = {'text', [], 5 + 2i, NaN, Inf, {5}};
for which = 1:9
  for b = 1:numel(bad)
    args = good;
    value = bad{b};
    if which <= 2 && isnumeric(value) && isscalar(value) && ~isempty(value)
      value = repmat(value, 3, 1);  % keep the series the same size as the other one
    end
    args{which} = value;
    expect_error('tarnel(''singres'', cfg, args{:})', 'All additional variables must has real values.');
  end
end
% A NaN inside the inflow series is refused too.
args = good; args{1} = [10; NaN; 30];
expect_error('tarnel(''singres'', cfg, args{:})', 'All additional variables must has real values.');

% Mode 3 over 3 months gives 3 targets: 10 bits cannot be cut into 3 fields.
expect_error('tarnel(''singres'', [cfg; {''length'', ''10''}], good{:})', ...
             'Number of bits representing chromosome is incorrect.');
expect_error('tarnel(''singres'', [cfg; {''datatype'', ''integer''; ''length'', ''2''}], good{:})', ...
             'Length of chromosome (number of genes) is not correct.');

% After those interrupted calls the next one runs normally; mode 1 and 8 bits per target.
cfg8 = {'population', '10'; 'generations', '20'; 'length', '8'; 'datatype', 'bit'; 'first_generation', '0'; ...
        'seed', '3'};
[best, record] = tarnel('singres', cfg8, inflow, evaporation, 100, 0, 0, 5, 25, 1, 0);
check(isequal(size(best), [8 1]) && all(best == 0 | best == 1), 'best is not 8 bits');
h = (2 .^ (7:-1:0)) * best;
target = 15 + (h - 127.5) / 127.5 * 10;
% The reservoir starts empty: month 1 has 9, month 2 at most 9 + 19 - release 1; firm release is
% the smallest release made, and the record's best fitness is that firm release.
check(size(record, 1) == 20, 'record has %d rows', size(record, 1));
firm = min(target, 9);
check(abs(record(end, 2) - firm) < 1e-12, 'best fitness %g, expected %g', record(end, 2), firm);
printf('reservoir_messages: all checks passed\n');
