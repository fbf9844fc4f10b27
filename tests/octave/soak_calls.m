% SOAK_CALLS  1000 tarnel calls in one process: good calls, bad arguments, fatal configurations and
% fitness functions that raise errors, in turn. The process must survive, its resident memory must
% grow by less than 5 MB from call 100 to call 1000, and every repeated seeded call must give
% exactly the result its first instance gave.

% Every good call sets everything the other calls may have changed: settings outlive a call.
base = {'population', '4'; 'length', '6'; 'generations', '2'; 'seed', '11'; 'first_generation', '0'; ...
        'datatype', 'bit'; 'replacement_rate', '1'; 'replacement_rate_type', 'proportion'; ...
        'normalisation', 'direct'; 'selection', 'roulette'};
real_base = [base; {'datatype', 'native_double'; 'length', '3'; 'init_minimum', '-1'; 'init_maximum', '1'}];
inflow = [10; 20; 30; 15]; evaporation = [1; 1; 2; 1];
reservoir = {inflow, evaporation, 100, 50, 0, 5, 25, 1, 0};

calls = 1000;
rss = zeros(1, calls);
reference = cell(10, 3);  % first result of each kind and variant of call
errors_seen = 0;
for k = 1:calls
  kind = mod(k - 1, 10) + 1;
  variant = 1;
  result = [];
  switch kind
    case 1  % a MATLAB fitness function by handle, with the record
      [best, record] = tarnel(@(x) sum(x), base);
      result = {best, record};
    case 2  % every fitness 0
      result = tarnel([], base);
    case 3  % the reservoir model
      [best, record] = tarnel('singres', [base; {'length', '8'}], reservoir{:});
      result = {best, record};
    case 4  % a real datatype and an extra input
      result = tarnel(@(x, p) -sum((x - p) .^ 2), real_base, 0.25);
    case 5  % bad arguments: each of these ends the call before anything runs
      bad = {'tarnel(''f'')', 'tarnel(''f'', 5)', 'tarnel(''f'', cell(3, 3))', ...
             '[a, b, c, d, e, f] = tarnel([], base)', 'tarnel([], base, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)'};
      code = bad{mod(floor(k / 10), numel(bad)) + 1};
      try
        eval([code ';']);
        error('soak:none', 'call %d: %s did not raise an error', k, code);
      catch err
        check(~strcmp(err.identifier, 'soak:none'), '%s', err.message);
        errors_seen = errors_seen + 1;
      end
    case 6  % fatal configurations end the call through the engine's fatal exit
      fatal = {{'population', '0'}, {'length', '-3'}, {'replacement_rate', '-1'}, {'population', '2147483647'}};
      settings = fatal{mod(floor(k / 10), numel(fatal)) + 1};
      try
        tarnel([], [base; settings]);
        error('soak:none', 'call %d: %s %s was not fatal', k, settings{:});
      catch err
        check(~strcmp(err.identifier, 'soak:none'), '%s', err.message);
        errors_seen = errors_seen + 1;
      end
    case 7  % a fitness function that raises an error, in the middle of the run
      try
        tarnel('fit_raises', base);
        error('soak:none', 'call %d: fit_raises did not stop the call', k);
      catch err
        check(~isempty(strfind(err.message, 'boom from fit_raises')), 'call %d: [%s]', k, err.message);
        errors_seen = errors_seen + 1;
      end
    case 8  % a handle that raises an error
      try
        tarnel(@(x) error('soak:raised', 'raised by a handle'), base);
        error('soak:none', 'call %d: the raising handle did not stop the call', k);
      catch err
        check(~isempty(strfind(err.message, 'raised by a handle')), 'call %d: [%s]', k, err.message);
        errors_seen = errors_seen + 1;
      end
    case 9  % fitness values that are not finite numbers (0/0, 1/0, -1/0) for half the members
      odd = {@(x) sum(x) + 0 ./ (x(1) < 0.5), @(x) sum(x) + 1 ./ (x(1) < 0.5) - 1, ...
             @(x) sum(x) - 1 ./ (x(1) < 0.5) + 1};
      variant = mod(floor(k / 10), 3) + 1;
      [best, record] = tarnel(odd{variant}, base);
      check(isequal(size(best), [6 1]) && rows(record) == 2, 'call %d: odd fitness gave no result', k);
      result = {best, record};
    case 10  % a file configuration, with an output file
      if k == 10
        fid = fopen('soak.cfg', 'w');
        fprintf(fid, 'population 5\nlength 7\ngenerations 3\nseed 4\nfirst_generation 0\n');
        fprintf(fid, 'datatype integer\nreplacement_rate 1\noutput_file soak_out.ovl\nreport_final_pool on\n');
        fclose(fid);
      end
      [best, record] = tarnel(@(x) sum(x .^ 2), 'soak.cfg');
      result = {best, record};
  end
  if ~isempty(result)
    if isempty(reference{kind, variant})
      reference{kind, variant} = result;
    else
      check(isequaln(result, reference{kind, variant}), 'call %d (kind %d) differs from the first of its kind', ...
            k, kind);
    end
  end
  status = fileread('/proc/self/status');
  rss(k) = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end

check(errors_seen == 400, 'expected 400 calls to end in an error, saw %d', errors_seen);
growth = rss(calls) - rss(100);
printf('resident memory: call 100 %d kB, call %d %d kB, growth %d kB\n', rss(100), calls, rss(calls), growth);
check(growth < 5 * 1024, 'resident memory grew by %d kB from call 100 to call %d', growth, calls);
disp('soak_calls passed');
