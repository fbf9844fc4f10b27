% RESERVOIR_THREADS  singres on several threads inside Octave: the run of one thread, and a warning
% the user turned into an error ends a threaded call cleanly, with the next call unaffected.
source = getenv('TARNEL_SOURCE_DIR');
data = fullfile(source, 'examples', 'reservoir');
inflow = csvread(fullfile(data, 'inflow.csv'));
evaporation = csvread(fullfile(data, 'evaporation.csv'));
settings = @(datatype, len, threads, bias) ...
  {'defaults', ''; 'datatype', datatype; 'length', num2str(len); 'population', '40'; 'generations', '30'; ...
   'seed', '3'; 'first_generation', '0'; 'threads', threads; 'init_minimum', '-1'; 'init_maximum', '1'; ...
   'progress_interval', '0'; 'bias', bias};
run = @(datatype, len, threads, bias) tarnel('singres', settings(datatype, len, threads, bias), ...
  inflow, evaporation, 250, 200, 0, 8, 60, 3, 1);

cases = {{'real', numel(inflow)}, {'bit', 16 * numel(inflow)}};
for c = 1:numel(cases)
  [datatype, len] = cases{c}{:};
  [best, record] = run(datatype, len, '1', '0');
  for threads = {'4', '0'}
    [many_best, many_record] = run(datatype, len, threads{1}, '0');
    check(isequal(many_best, best), '%s genes: the best chromosome differs on %s threads', datatype, threads{1});
    check(isequal(many_record, record), '%s genes: the record differs on %s threads', datatype, threads{1});
  end
end

% A bias that makes every fitness + bias negative gives no member a share, so roulette chooses them
% all alike, and the engine warns as the first generation breeds, with the worker threads running.
state = warning('query', 'tarnel:warning');
warning('error', 'tarnel:warning');
failed = false;
try
  run('real', numel(inflow), '4', '-33.6');
catch err
  failed = true;
  check(~isempty(strfind(err.message, 'the run is a random search')), 'unexpected error: %s', err.message);
end
warning(state.state, 'tarnel:warning');
check(failed, 'the warning turned into an error did not end the call');
[again_best, again_record] = run('real', numel(inflow), '4', '0');
[best, record] = run('real', numel(inflow), '1', '0');
check(isequal(again_best, best) && isequal(again_record, record), 'the call after the failed one differs');
